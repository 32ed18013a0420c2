// The end-to-end programs' answers: one line on stdout each, printf-style,
// flushed at once, since the tests read it through a pipe as it comes.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#ifdef __GNUC__
__attribute__((format(printf, 1, 2)))
#endif
inline void
Reply(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fputc('\n', stdout);
    fflush(stdout);
}
