# Fails the build when a file of output/ names a JSON library itself: output reads its JSON
# through record/ and writes it through util/json_writer, the one reader and the one writer.
# Called with -DSOURCES=<files;...> -DSTAMP=<file>.
foreach(source IN LISTS SOURCES)
  file(STRINGS ${source} named REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](simdjson|nlohmann)")
  if(named)
    message(FATAL_ERROR "${source} includes a JSON library (${named}): output goes through record/ and util/json_writer")
  endif()
endforeach()
file(TOUCH ${STAMP})
