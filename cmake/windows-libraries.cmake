# The libraries of the Windows build: static ones from the prefix that scripts/windows-deps
# cross-built (the toolchain file points pkg-config there). pkg-config's --static flags name
# each library's own dependencies, Windows system libraries among them; the targets get the
# names that the Linux build's find modules give, so the rest of the project is the same.
find_package(PkgConfig REQUIRED)

# brisval_static_library(TARGET MODULE [DEFINE...]): TARGET links MODULE and what it needs statically.
function(brisval_static_library target module)
  pkg_check_modules(lib REQUIRED ${module})
  add_library(${target} INTERFACE IMPORTED)
  target_include_directories(${target} INTERFACE ${lib_STATIC_INCLUDE_DIRS})
  target_compile_options(${target} INTERFACE ${lib_STATIC_CFLAGS_OTHER})
  # The headers declare the functions as DLL imports unless told that the library is static.
  target_compile_definitions(${target} INTERFACE ${ARGN})
  target_link_libraries(${target} INTERFACE ${lib_STATIC_LDFLAGS})
endfunction()

brisval_static_library(CURL::libcurl libcurl CURL_STATICLIB)
brisval_static_library(LibXml2::LibXml2 libxml-2.0 LIBXML_STATIC)
brisval_static_library(PkgConfig::LIBZIP libzip ZIP_STATIC)
brisval_static_library(PkgConfig::UTF8PROC libutf8proc UTF8PROC_STATIC)
brisval_static_library(SQLite::SQLite3 sqlite3)

# One file that needs no DLL beyond Windows' own: libgcc, libstdc++ and winpthreads linked in;
# a release build without symbols.
add_link_options(-static $<$<CONFIG:Release>:-s>)
