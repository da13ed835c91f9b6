# How our programs are installed: the program into bin, and its manual page, made at
# build time from its own --help by Debian's help2man, into man1. A new program calls
#   tessaviro_install_program(<target> "<one line on what it does>")
include_guard(GLOBAL)
include(GNUInstallDirs)

find_program(TESSAVIRO_HELP2MAN help2man)
find_program(TESSAVIRO_GZIP gzip)
if(NOT TESSAVIRO_HELP2MAN OR NOT TESSAVIRO_GZIP)
    message(WARNING "help2man or gzip is missing (scripts/install-deps.sh installs them): "
        "no manual pages are made")
endif()

# tessaviro_man_page(<target> "<summary>"): <target>.1.gz from `<target> --help`.
function(tessaviro_man_page target summary)
    if(NOT TESSAVIRO_HELP2MAN OR NOT TESSAVIRO_GZIP)
        return()
    endif()
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
    # The programs print their help before anything needs a display; the offscreen
    # platform covers one that starts Qt anyway. The version is the project's, so that
    # a program without --version gets a page too. A sanitizer build's leak report at
    # exit is not what the page is made for.
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            ${TESSAVIRO_HELP2MAN} --no-info --no-discard-stderr --section=1
            --version-string=${PROJECT_VERSION} --name=${summary} --output=${page}
            $<TARGET_FILE:${target}>
        COMMAND ${TESSAVIRO_GZIP} -9nf ${page}
        DEPENDS ${target}
        COMMENT "Manual page ${target}(1)"
        VERBATIM)
    add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# tessaviro_install_program(<target> "<summary>"): the program and its manual page.
function(tessaviro_install_program target summary)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    tessaviro_man_page(${target} "${summary}")
endfunction()
