# What makes a build of this tree cost minutes instead of the CI budget: a compiler cache shared
# between build folders and checkouts, unity builds that read the Qt headers once per batch of
# sources instead of once per source, and a fast linker for the many test programs.
# Each is used when its tool is there and can be switched off on the command line. Flags go on
# the options target (vn_options), as every other flag of ours; included after it is made and
# before the first target.

# ccache, when installed. Its folder is the user's (~/.cache/ccache), outside every checkout, so
# the sanitizer build after the debug build and a CI run in a fresh clone after the developer's
# own build reuse what they can. Paths below the checkout are hashed relative to it and the
# working folder is left out, so a clone in another folder hits the same entries.
option(VN_CCACHE "Compile through ccache when it is installed" ON)
find_program(VN_CCACHE_PROGRAM ccache)
if(VN_CCACHE AND VN_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime ${VN_CCACHE_PROGRAM})
endif()
# A unity batch includes its sources by their absolute paths, so __FILE__ (which Qt's debug log
# context and GoogleTest's messages use) would name the checkout's folder and no other checkout
# could reuse the object. It names the path inside the checkout instead.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(vn_options INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
endif()

# Unity builds: the sources of a target compiled in batches. A source that cannot share a batch
# (file-local names that clash) gets its names into a namespace of its own, not this switch off.
option(VN_UNITY_BUILD "Compile each target's sources in batches" ON)
set(VN_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
# GCC's subobject-linkage warning tells a type of an anonymous namespace inside a type of a header
# apart from one inside the compiled file by whether it sits in the main file; in a batch no
# source is the main file, so test fixtures and coroutine frames (Qt's logging helper) would all
# trip it. It is left out of batched targets only.
if(VN_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VN_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(vn_options INTERFACE $<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>)
    endif()
endif()

# mold links the 40-odd programs in a fraction of the time ld.bfd takes; lld when mold is missing.
# Only for GCC and clang on Linux: the linkers of macOS and Windows are left as they are.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckLinkerFlag)
    find_program(VN_MOLD ld.mold)
    find_program(VN_LLD NAMES ld.lld ld.lld-14)
    if(VN_MOLD)
        check_linker_flag(CXX -fuse-ld=mold VN_HAS_MOLD)
    endif()
    if(VN_HAS_MOLD)
        target_link_options(vn_options INTERFACE -fuse-ld=mold)
    elseif(VN_LLD)
        check_linker_flag(CXX -fuse-ld=lld VN_HAS_LLD)
        if(VN_HAS_LLD)
            target_link_options(vn_options INTERFACE -fuse-ld=lld)
        endif()
    endif()
endif()
