// Host names of the socket layer, resolved from a table. Every test program
// links this file: it declares the call it serves itself.
#include "zalnet_socket_double.h"

#include "ochar.h"

std::map<std::string, std::string> gmapZalnetAliases;

ochar* ptSOCKETresolveHostAlias(const char* pzcHostName);

ochar* ptSOCKETresolveHostAlias(const char* pzcHostName)
{
    auto it = gmapZalnetAliases.find(pzcHostName);
    if (it == gmapZalnetAliases.end())
        return nullptr;
    std::string str = it->second.substr(0, it->second.find('.'));
    return ocharCreateFromFixed(str.data(), static_cast<int>(str.size()), 850);
}
