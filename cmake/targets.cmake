# The two kinds of target that make up the product: platform libraries and layers of libplix.

# Most of a source file's compile time goes into Qt's headers, so they are compiled once.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/empty.cpp CONTENT "")
add_library(plix_pch OBJECT ${PROJECT_BINARY_DIR}/empty.cpp)
target_link_libraries(plix_pch PRIVATE Qt6::Widgets)
target_precompile_headers(plix_pch PRIVATE
    <QApplication> <QDialog> <QDir> <QFile> <QFileInfo> <QList> <QMap> <QPixmap> <QString>
    <algorithm> <array> <functional> <memory> <optional> <span> <string_view> <vector>)

function(plix_use_pch target)
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
    target_precompile_headers(${target} REUSE_FROM plix_pch)
endfunction()

# Makes a shared library, with the given public headers, part of the installed package.
function(plix_publish target)
    target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${ARGN})
    target_compile_features(${target} PUBLIC cxx_std_20)
    # The libraries lie side by side in the build tree too. CMake's own search path for that tree
    # would end in an empty entry, which stands for the working directory.
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
    # Public headers use off_t and struct stat, so a 32-bit caller must lay them out as we do.
    target_compile_definitions(${target} INTERFACE ${PLIX_WIDE_TYPES})
    install(TARGETS ${target} EXPORT plix
            FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/plix)
endfunction()

# plix_add_platform_library(<name> SOURCES ... PUBLIC_HEADERS ... [LINKS ...])
function(plix_add_platform_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC_HEADERS;LINKS")
    add_library(${name} SHARED ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PUBLIC ${arg_LINKS})
    plix_publish(${name} ${arg_PUBLIC_HEADERS})
endfunction()

# plix_add_layer(<folder> SOURCES ... PUBLIC_HEADERS ... [LINKS <platform libraries>])
function(plix_add_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC_HEADERS;LINKS")
    set(layer plix_${name})
    add_library(${layer} OBJECT ${arg_SOURCES} ${arg_PUBLIC_HEADERS})
    set_target_properties(${layer} PROPERTIES AUTOMOC ON)
    target_link_libraries(${layer} PRIVATE uqxbase ${arg_LINKS})
    plix_use_pch(${layer})

    list(TRANSFORM arg_PUBLIC_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    target_sources(plix PRIVATE $<TARGET_OBJECTS:${layer}>
                   PUBLIC FILE_SET HEADERS FILES ${arg_PUBLIC_HEADERS})
    target_link_libraries(plix PUBLIC Qt6::Widgets uqxbase ${arg_LINKS})
endfunction()
