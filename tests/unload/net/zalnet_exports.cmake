# What libZALNet offers the daemon and the remote clients, read from the built
# files: every configuration, parmlib and file-tool entry that they call is
# exported, every function the daemon calls comes from the library, and the
# daemon holds no code of the library's own; and the library exports its
# export list and nothing else. Run with -DNM, -DLIB, -DDAEMON and -DMAP.
set(required
  # configuration and parmlib
  configVerifyTopzal configCheckInstallation configSetLanguage configLoadConfig configGetParam configUseItemInLst
  configGetFileName
  configGetExternalParam parmGet
  # file tools
  toolsOpenFile toolsOpenRWFile toolsCreateFile toolsOpenBFile toolsCreateBFile toolsRemoveFile toolsSizeFile
  toolsRevertreuid toolsGetTmpFilename toolsGetHostName toolsGetError toolsIsdigitStr toolsAllTrimStr
  toolsUniformBlankStr
  # messages, and the network services the daemon runs
  omsgsFMTEDO omsgsPrint omsgsToString omsgsInitLanguage iSOCKETdoService iSOCKETaccept iSOCKETcreate
  iSOCKETlisten ptSOCKETgetServiceDescriptor vSOCKETdaemonInit iSOCKETstartServices vSOCKETcloseServices)

execute_process(COMMAND ${NM} -D -C --defined-only ${LIB} OUTPUT_VARIABLE exported RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D of ${LIB} failed")
endif()
set(missing)
foreach(name ${required})
  if(NOT exported MATCHES " T ${name}\\(")
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "libZALNet does not export: ${missing}")
endif()

# Exactly the export list is dynamic: a function of the list's (demangled, as
# the list writes it) or a variable, nothing of the base or of the library's
# private functions.
file(STRINGS ${MAP} map_lines)
set(listed)
set(in_global FALSE)
foreach(line ${map_lines})
  string(STRIP "${line}" line)
  if(line STREQUAL "global:")
    set(in_global TRUE)
  elseif(line STREQUAL "local:")
    set(in_global FALSE)
  elseif(in_global AND line MATCHES "^\"(.*)\";$")
    list(APPEND listed "${CMAKE_MATCH_1}")
  elseif(in_global AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*);$")
    list(APPEND listed "${CMAKE_MATCH_1}")
  endif()
endforeach()
string(REPLACE "\n" ";" exported_lines "${exported}")
set(dynamic)
foreach(line ${exported_lines})
  if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.*)$")
    string(REGEX REPLACE "@@?[A-Z]+$" "" name "${CMAKE_MATCH_1}")
    if(NOT name STREQUAL "ZALNET")
      list(APPEND dynamic "${name}")
    endif()
  endif()
endforeach()
set(extra ${dynamic})
list(REMOVE_ITEM extra ${listed})
set(absent ${listed})
list(REMOVE_ITEM absent ${dynamic})
if(extra OR absent)
  message(FATAL_ERROR "libZALNet exports beyond its export list: [${extra}]; listed but not exported: [${absent}]")
endif()
list(LENGTH dynamic count)
message(STATUS "libZALNet exports the ${count} entries of its export list")

# The functions the daemon leaves to the libraries it links: the project's
# ones must all be the library's.
execute_process(COMMAND ${NM} -D -C --undefined-only ${DAEMON} OUTPUT_VARIABLE undefined)
string(REGEX MATCHALL "U [a-zA-Z_][a-zA-Z0-9_]*\\(" calls "${undefined}")
set(unresolved)
foreach(call ${calls})
  string(REGEX REPLACE "^U (.*)\\($" "\\1" name "${call}")
  if(name MATCHES "^(config|tools|parm|omsgs|othread|[iv]SOCKET|ptSOCKET|o[a-z]+[A-Z])" AND
     NOT exported MATCHES " T ${name}\\(")
    list(APPEND unresolved ${name})
  endif()
endforeach()
if(unresolved)
  message(FATAL_ERROR "the daemon calls what libZALNet does not export: ${unresolved}")
endif()
if(NOT calls MATCHES "configLoadConfig")
  message(FATAL_ERROR "the daemon does not call the library's configuration (nm -D of ${DAEMON} unread)")
endif()

# The daemon's own code is its main and its static helpers.
execute_process(COMMAND ${NM} -C --defined-only ${DAEMON} OUTPUT_VARIABLE defined)
string(REGEX MATCHALL " T [a-zA-Z_][a-zA-Z0-9_]*" globals "${defined}")
list(REMOVE_ITEM globals " T main" " T _start" " T _init" " T _fini")
if(globals)
  message(FATAL_ERROR "db2zaldm carries code of its own besides main: ${globals}")
endif()
