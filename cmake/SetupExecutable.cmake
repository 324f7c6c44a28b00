# add_setup_executable(<target> PAYLOAD <archive> [OUTPUT_NAME <name>] [CONFIG <ini>] [LANG <ini>]
#                      [WELCOME <png>] [FINISH <png>] [WELCOME_2X <png>] [FINISH_2X <png>]
#                      [UNINSTALLER <exe>] [DECODER <dll>] [DEPENDS ...]
#                      [WITHOUT <resource names>...] [LICENSE_URL <address>] [ICON <ico>]
#                      [MANIFEST <manifest>] [LANGS <tag>=<ini>...])
# Builds a setup program that carries the given files as its FILE resources, an icon and a
# version resource made from the configuration (DisplayVersion, Publisher, DisplayName). The
# defaults are the shipped files; tests build variants with other payloads and configurations.
# LANGS gives several language files, each with its language tag (zh-CN=Lang.ini): the first is
# the resource "Lang", the others "Lang2", "Lang3", ..., and "LangTags" lists the tags; the
# version resource then names their languages.
# WELCOME_2X and FINISH_2X are the page pictures at twice the size (resources "IMGWELCOME_2X",
# "IMGINSTALLOK_2X") for screens of high DPI; the shipped pictures come with theirs, a picture given
# without one is resampled.
# tools/make-setup calls this function from a small project of its own (tools/packager), so a
# vendor's setup is built without editing any file here.
set(SETUP_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../resources/setup.rc.in)
set(SETUP_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources)
set(SETUP_TOOLS_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools)
set(SETUP_LICENSE_URL_DEFAULT "http://www.sonexa.com/license-agreement.htm" CACHE STRING
    "Address of the licence-agreement page that the welcome page links to")

function(add_setup_executable target)
    cmake_parse_arguments(ARG "" "PAYLOAD;OUTPUT_NAME;CONFIG;LANG;WELCOME;FINISH;WELCOME_2X;FINISH_2X;UNINSTALLER;DECODER;LICENSE_URL;ICON;MANIFEST" "DEPENDS;WITHOUT;LANGS"
                          ${ARGN})
    if(NOT ARG_CONFIG)
        set(ARG_CONFIG ${SETUP_RESOURCES_DIR}/Config.ini)
    endif()
    if(NOT ARG_LANG)
        set(ARG_LANG ${SETUP_RESOURCES_DIR}/Lang.ini)
    endif()
    # The shipped double-size picture goes only with the shipped picture.
    if(NOT ARG_WELCOME)
        set(ARG_WELCOME ${SETUP_RESOURCES_DIR}/pictures/imgWelcome.png)
        if(NOT ARG_WELCOME_2X)
            set(ARG_WELCOME_2X ${SETUP_RESOURCES_DIR}/pictures/2x/imgWelcome.png)
        endif()
    endif()
    if(NOT ARG_FINISH)
        set(ARG_FINISH ${SETUP_RESOURCES_DIR}/pictures/imgInstallOK.png)
        if(NOT ARG_FINISH_2X)
            set(ARG_FINISH_2X ${SETUP_RESOURCES_DIR}/pictures/2x/imgInstallOK.png)
        endif()
    endif()
    set(SETUP_PAGE_PICTURES_2X "")
    if(ARG_FINISH_2X)
        string(APPEND SETUP_PAGE_PICTURES_2X "IMGINSTALLOK_2X FILE \"${ARG_FINISH_2X}\"\n")
    endif()
    if(ARG_WELCOME_2X)
        string(APPEND SETUP_PAGE_PICTURES_2X "IMGWELCOME_2X FILE \"${ARG_WELCOME_2X}\"\n")
    endif()
    if(NOT ARG_UNINSTALLER)
        set(ARG_UNINSTALLER $<TARGET_FILE:Uninstaller>)
        # The file itself, so that a new uninstaller is embedded again (no generator expressions there).
        set(uninstaller_file ${CMAKE_BINARY_DIR}/uninstaller/Uninstaller.exe)
        list(APPEND ARG_DEPENDS Uninstaller)
    else()
        set(uninstaller_file ${ARG_UNINSTALLER})
    endif()
    if(NOT ARG_ICON)
        set(ARG_ICON ${SETUP_RESOURCES_DIR}/pictures/setup.ico)
    endif()
    if(NOT ARG_DECODER)
        set(ARG_DECODER ${SEVENZIP_DLL})
    endif()
    set(SETUP_PAYLOAD ${ARG_PAYLOAD})
    set(SETUP_DECODER ${ARG_DECODER})
    set(SETUP_CONFIG ${ARG_CONFIG})
    set(SETUP_LANG ${ARG_LANG})
    set(SETUP_LANG_SETS "")
    set(lang_tags "")
    set(lang_files "")
    foreach(entry IN LISTS ARG_LANGS)
        string(FIND "${entry}" "=" equals)
        string(SUBSTRING "${entry}" 0 ${equals} tag)
        math(EXPR start "${equals} + 1")
        string(SUBSTRING "${entry}" ${start} -1 file)
        list(LENGTH lang_tags count)
        if(count EQUAL 0)
            set(SETUP_LANG ${file})
        else()
            math(EXPR number "${count} + 1")
            string(APPEND SETUP_LANG_SETS "LANG${number} FILE \"${file}\"\n")
        endif()
        list(APPEND lang_tags ${tag})
        list(APPEND lang_files ${file})
    endforeach()
    if(lang_tags)
        set(tags_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_langtags.txt)
        list(JOIN lang_tags "\n" tags_text)
        file(WRITE ${tags_file} "${tags_text}\n")
        string(APPEND SETUP_LANG_SETS "LANGTAGS FILE \"${tags_file}\"\n")
        list(JOIN lang_tags "," version_langs)
        set(version_langs --langs ${version_langs})
    endif()
    set(SETUP_WELCOME ${ARG_WELCOME})
    set(SETUP_FINISH ${ARG_FINISH})
    set(SETUP_UNINSTALLER ${ARG_UNINSTALLER})
    if(ARG_MANIFEST)
        set(SETUP_MANIFEST ${ARG_MANIFEST})
    else()
        set(SETUP_MANIFEST ${SETUP_RESOURCES_DIR}/setup.manifest)
    endif()
    set(SETUP_ART ${SETUP_RESOURCES_DIR}/pictures)
    if(ARG_LICENSE_URL)
        set(SETUP_LICENSE_URL ${ARG_LICENSE_URL})
    else()
        set(SETUP_LICENSE_URL ${SETUP_LICENSE_URL_DEFAULT})
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${SETUP_RC_TEMPLATE} ${rc}.in @ONLY)
    # Test variants can leave resources out to show how the program fails without them.
    # Names are given as the program asks for them ("Lang", "7zFiles"), which keeps them apart
    # from this function's own keywords.
    foreach(name IN LISTS ARG_WITHOUT)
        string(TOUPPER ${name} name)
        file(READ ${rc}.in text)
        string(REGEX REPLACE "\n\"?${name}\"? FILE [^\n]*" "" text "${text}")
        file(WRITE ${rc}.in "${text}")
    endforeach()
    file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)

    # The icon and the version resource, in a resource script of their own.
    if(ARG_OUTPUT_NAME)
        set(file_name ${ARG_OUTPUT_NAME}.exe)
    else()
        set(file_name ${target}.exe)
    endif()
    set(version_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    add_custom_command(OUTPUT ${version_rc}
        COMMAND python3 ${SETUP_TOOLS_DIR}/setup_inputs.py version-rc ${ARG_CONFIG} ${version_rc} ${file_name} ${ARG_ICON}
                ${version_langs}
        DEPENDS ${ARG_CONFIG} ${ARG_ICON} ${SETUP_TOOLS_DIR}/setup_inputs.py
        COMMENT "Version resource of ${file_name}")

    add_executable(${target} WIN32 ${SETUP_RESOURCES_DIR}/../src/app/main.cpp ${rc} ${version_rc})
    target_link_libraries(${target} PRIVATE setup_all)
    # Page-aligned sections let Wine map the image from its file instead of reading all of it
    # (the payload resource included) into memory at load.
    # No symbols or debugging sections: they are half of a program's size and nothing reads them.
    target_link_options(${target} PRIVATE -municode -s -Wl,--file-alignment,4096)
    if(ARG_OUTPUT_NAME)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    endif()
    file(GLOB art ${SETUP_ART}/*.png ${SETUP_ART}/2x/*.png)
    set(deps ${ARG_PAYLOAD} ${ARG_DECODER} ${ARG_CONFIG} ${SETUP_LANG} ${lang_files} ${ARG_WELCOME} ${ARG_FINISH}
             ${ARG_WELCOME_2X} ${ARG_FINISH_2X}
             ${uninstaller_file} ${SETUP_MANIFEST} ${art})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${deps}")
    foreach(dep IN LISTS ARG_DEPENDS)
        add_dependencies(${target} ${dep})
    endforeach()
endfunction()

# add_payload_archive(<target> <output.7z> <folder> [DEPENDS ...]): packs a folder with 7zz
# as the packager does (tools/payload_packing.py).
function(add_payload_archive target output folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    add_custom_command(OUTPUT ${output}
        COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/payload_packing.py ${SEVENZIP_HOST} ${folder} ${output}
        WORKING_DIRECTORY ${folder}
        DEPENDS ${ARG_DEPENDS}
        COMMENT "Packing ${output}")
    add_custom_target(${target} DEPENDS ${output})
endfunction()
