// What a picture or dump writes to a stream, collected as text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

inline std::string captureStream(const std::function<void(FILE*)>& write)
{
    char* pcBuf = nullptr;
    size_t ulLen = 0;
    FILE* pfile = open_memstream(&pcBuf, &ulLen);
    write(pfile);
    std::fclose(pfile);
    std::string text(pcBuf, ulLen);
    std::free(pcBuf);
    return text;
}
