#pragma once

// What a failed Windows call says, for the lines the child's start and reads report.
// Windows only.
#include <QString>

// "what: the system's message" for the calling thread's last error.
QString last_error(const char* what);

// The same for a CreateProcess that failed, with the call's name and error code, and under
// wine what wine means by ERROR_INTERNAL_ERROR.
QString start_error();
