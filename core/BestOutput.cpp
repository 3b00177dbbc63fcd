/*
 * Writes the toolkit's messages directly to standard output in UTF-8 and flushes after each one,
 * so a reply appears at once.
 */
#include "core/BestOutput.h"

#include <cstdio>

void BestOutput::Output(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // A failed conversion yields no data; the length is then taken as 0, and only a line break is
    // written.
    const size_t length = utf8.data() ? utf8.length() : 0;
    if (length > 0)
        std::fwrite(utf8.data(), 1, length, stdout);
    if (length == 0 || utf8.data()[length - 1] != '\n')
        std::fputc('\n', stdout);
    std::fflush(stdout);
}
