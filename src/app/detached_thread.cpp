/*
 * Moves the callable into a new std::thread and detaches it at once, because destroying a thread
 * that is still joinable would terminate the program.
 */
#include "app/detached_thread.h"

#include <thread>

void launch_detached(std::function<void()> body) { std::thread(std::move(body)).detach(); }
