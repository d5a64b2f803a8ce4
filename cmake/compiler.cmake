# Language, warnings, visibility and output locations, the same for every target.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_INSTALL_RPATH $ORIGIN)

add_compile_options(-fPIC -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wformat=2)

# Without these, stat() on a 32-bit target fails for a file above 2 GiB or dated after 2038.
set(PLIX_WIDE_TYPES _FILE_OFFSET_BITS=64 _TIME_BITS=64)
add_compile_definitions(${PLIX_WIDE_TYPES})

if(PLIX_SANITIZERS)
    add_compile_options(-fsanitize=${PLIX_SANITIZERS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${PLIX_SANITIZERS})
endif()

# Clang leaves its sanitizers' symbols for the program to supply.
if(NOT (PLIX_SANITIZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    add_link_options(LINKER:--no-undefined)
endif()
