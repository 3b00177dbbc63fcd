# Imported targets for wxWidgets from wx-config, so each library links only
# the parts it needs: wx::base for everything below the window, wx::gui for it.
find_program(WX_CONFIG NAMES wx-config REQUIRED)

function(vnx_wx_target name libs)
    execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs}
                    OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${WX_CONFIG} --libs ${libs}
                    OUTPUT_VARIABLE ldflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(cflags UNIX_COMMAND "${cflags}")
    separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
    set(includes "")
    set(defines "")
    set(options "")
    foreach(f IN LISTS cflags)
        if(f MATCHES "^-I(.*)")
            list(APPEND includes "${CMAKE_MATCH_1}")
        elseif(f MATCHES "^-D(.*)")
            list(APPEND defines "${CMAKE_MATCH_1}")
        else()
            list(APPEND options "${f}")
        endif()
    endforeach()
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    # wx headers are system headers: our warnings flags must not fire on them.
    set_target_properties(${name} PROPERTIES
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${includes}"
        INTERFACE_INCLUDE_DIRECTORIES "${includes}"
        INTERFACE_COMPILE_DEFINITIONS "${defines}"
        INTERFACE_COMPILE_OPTIONS "${options}"
        INTERFACE_LINK_LIBRARIES "${ldflags}")
endfunction()

vnx_wx_target(wx::base "base")
vnx_wx_target(wx::gui "std,xrc,aui,html")
# wx::base marks everything below the window with wxUSE_GUI=0, and that mark
# travels with the core to every target linking it; a target that links the
# GUI part takes it back, so the toolkit's window classes are declared there.
# The base classes are laid out the same either way (one base library serves
# both kinds of programs).
set_property(TARGET wx::gui APPEND PROPERTY INTERFACE_COMPILE_OPTIONS "-UwxUSE_GUI")
