// Full or incremental runs; the number is the stored enum value, the text its file form.
#pragma once

enum class BackupMode : int { Full = 0, Incremental = 1 };
