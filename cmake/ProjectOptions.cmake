# One options target that every target of ours links: language level, warnings as
# errors and the sanitizer switch. Nothing here is set directory-wide, so third-party
# headers and generated code keep their own flags.
add_library(vn_options INTERFACE)
target_compile_features(vn_options INTERFACE cxx_std_20)
target_compile_options(vn_options INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra -Werror -Wno-error=deprecated-declarations
        -pedantic -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor -Wcast-qual>
    $<$<CXX_COMPILER_ID:MSVC>:/W4 /WX>)
# A text from 8-bit bytes says how it is encoded (QStringLiteral, QLatin1String, fromUtf8). Test
# programs (VN_TEST_PROGRAM) may still write tables of plain string literals.
target_compile_definitions(vn_options INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:VN_TEST_PROGRAM>>,QT_RESTRICTED_CAST_FROM_ASCII,QT_NO_CAST_FROM_ASCII>
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_CAST_TO_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_STRICT_ITERATORS
    QT_USE_QSTRINGBUILDER
    # Nothing Qt has deprecated up to the version we build against. Qt 6.5 and later read
    # QT_DISABLE_DEPRECATED_UP_TO; Qt 6.4 knows only QT_DISABLE_DEPRECATED_BEFORE, which hides what
    # was deprecated before the version it names, so it names the next one.
    QT_DISABLE_DEPRECATED_UP_TO=0x060400
    QT_DISABLE_DEPRECATED_BEFORE=0x060500)

if(VN_SANITIZE)
    target_compile_options(vn_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
    target_link_options(vn_options INTERFACE -fsanitize=address,undefined)
endif()
# The fuzz targets live in the sanitizer tree: every unit of ours carries libFuzzer's coverage
# counters (the ASan runtime answers them in the other programs), and only the fuzz targets link
# libFuzzer's main.
if(VN_BUILD_FUZZERS)
    target_compile_options(vn_options INTERFACE -fsanitize=fuzzer-no-link)
    target_link_options(vn_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# vn_add_library(NAME SOURCES... LINKS...) — a package library with its include root one
# level above its folder, so sources include "package/unit.h".
function(vn_add_library name)
    cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "SOURCES;LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    if(NOT ARG_INCLUDE_ROOT)
        set(ARG_INCLUDE_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/..)
    endif()
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE vn_options)
endfunction()
