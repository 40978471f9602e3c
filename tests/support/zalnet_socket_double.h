// Stand-in for the socket layer's host-name look-up until the network
// services land: names resolve from a table that the test fills.
#pragma once

#include <map>
#include <string>

// Host name -> canonical name; a name not listed is unknown.
extern std::map<std::string, std::string> gmapZalnetAliases;
