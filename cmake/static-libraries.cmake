# The libraries of a release build (Windows, and the self-contained Linux executable): static
# ones from the prefix that scripts/static-deps built (BRISVAL_STATIC_PREFIX). pkg-config reads
# the prefix's files only, and its --static flags name each library's own dependencies (system
# libraries among them); the targets get the names that the Debian-linked build's find modules
# give, so the rest of the project is the same.
find_package(PkgConfig REQUIRED)
if(NOT WIN32)
  # (The Windows toolchain file points pkg-config at the prefix itself.)
  set(ENV{PKG_CONFIG_LIBDIR} "${BRISVAL_STATIC_PREFIX}/lib/pkgconfig:${BRISVAL_STATIC_PREFIX}/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# brisval_static_library(TARGET MODULE [DEFINE...]): TARGET links MODULE and what it needs statically.
function(brisval_static_library target module)
  pkg_check_modules(lib REQUIRED ${module})
  add_library(${target} INTERFACE IMPORTED)
  target_include_directories(${target} INTERFACE ${lib_STATIC_INCLUDE_DIRS})
  target_compile_options(${target} INTERFACE ${lib_STATIC_CFLAGS_OTHER})
  # The Windows headers declare the functions as DLL imports unless told that the library is static.
  target_compile_definitions(${target} INTERFACE ${ARGN})
  # The compiler driver links its own runtime as the build asks (-static-libgcc); curl's file
  # names it as well (-lgcc_s), which would pull in the shared one.
  set(flags ${lib_STATIC_LDFLAGS})
  list(REMOVE_ITEM flags -lgcc -lgcc_s -lc)
  target_link_libraries(${target} INTERFACE ${flags})
endfunction()

brisval_static_library(CURL::libcurl libcurl CURL_STATICLIB)
brisval_static_library(LibXml2::LibXml2 libxml-2.0 LIBXML_STATIC)
brisval_static_library(PkgConfig::LIBZIP libzip ZIP_STATIC)
brisval_static_library(PkgConfig::UTF8PROC libutf8proc UTF8PROC_STATIC)
brisval_static_library(SQLite::SQLite3 sqlite3)
if(WIN32)
  # One file that needs no DLL beyond Windows' own: libgcc, libstdc++ and winpthreads linked in.
  add_link_options(-static)
else()
  brisval_static_library(OpenSSL::Crypto libcrypto)
  brisval_static_library(PkgConfig::UUID uuid)
  # One file that needs nothing but the C library: libstdc++ and libgcc linked in. Its
  # position-independent code's relocations packed (glibc 2.36 reads them), so that start-up
  # spends less on them.
  add_link_options(-static-libstdc++ -static-libgcc -Wl,-z,pack-relative-relocs)
endif()
# Every function and object in a section of its own, here as in the libraries (scripts/static-deps),
# and the link keeps only the sections the program reaches: a smaller file that starts sooner.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)
# A release build without symbols.
add_link_options($<$<CONFIG:Release>:-s>)
