# Turns every file of a list into a byte array inside one generated C++ source,
# so the executable carries its resources and needs no files at run time.
#
# vnx_embed_resources(<target> <output.cpp> FILES <file>...)
# The generated source defines vnx::resources::embeddedResources(), a table of
# {name, data, size} keyed by the file's base name.
function(vnx_embed_resources target output)
    cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DFILES=${ARG_FILES}"
                -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResourcesScript.cmake
        DEPENDS ${ARG_FILES} ${PROJECT_SOURCE_DIR}/cmake/EmbedResourcesScript.cmake
        COMMENT "Embedding resources"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
