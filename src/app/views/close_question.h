// The question when the window is closed with unsaved edits: save, discard or cancel.
#pragma once

#include "app/ui_texts.h"

// The answer given in this frame; the frame routine applies it after drawing.
enum class CloseAnswer { none, save, discard, cancel };

// Draws the question, opening it on its first frame. save_failed adds the line that says an
// earlier Save did not write. escape answers Cancel, whatever else was pressed.
CloseAnswer draw_close_question(const UiTexts& texts, bool save_failed, bool escape);

// Closes the question once its answer has been applied and nothing more is to be asked.
void dismiss_close_question();
