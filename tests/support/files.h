// Files for the tests: the whole content of a file, read as bytes, and a
// temporary directory of their own.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

// The bytes of the file; empty when it cannot be read (a test that needs the
// file says so by comparing with what it expects).
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A new directory of the path prefix (it names the test), made with mkdtemp
// so that no other run shares it; empty when it could not be made. The caller
// removes it.
inline std::string makeTempDir(const std::string& strPrefix)
{
    std::string str = strPrefix + "XXXXXX";
    return mkdtemp(str.data()) != nullptr ? str : std::string();
}
