// cseries.cpp: tags, bounded text, the heap sort and the circular queue.

#include "foundation/cseries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/linux_utilities.h"

namespace vesk {

int vslprintf(char *buffer, size_t bufsize, const char *format, va_list arguments)
{
    vesk_assert(buffer);
    vesk_assert(format);
    if (!buffer || !format || bufsize == 0) return 0;

    int length = vsnprintf(buffer, bufsize, format, arguments);
    if (length < 0) {
        buffer[0] = 0;
        return 0;
    }
    return (size_t)length < bufsize ? length : (int)(bufsize - 1);
}

int slprintf(char *buffer, size_t bufsize, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int result = vslprintf(buffer, bufsize, format, arguments);
    va_end(arguments);
    return result;
}

char *csprintf(char *buffer, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vslprintf(buffer, CSPRINTF_BUFFER_SIZE, format, arguments);
    va_end(arguments);
    return buffer;
}

size_t strlcpy(char *dst, const char *src, size_t siz)
{
    size_t length = strlen(src);
    if (siz != 0) {
        size_t count = length < siz - 1 ? length : siz - 1;
        memmove(dst, src, count);
        dst[count] = 0;
    }
    return length;
}

} // namespace vesk
