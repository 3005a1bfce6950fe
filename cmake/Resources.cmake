# Resource scripts: compiled to the .res format by windres, either as packs read as data or embedded into a target.

find_program(TOMELO_WINDRES x86_64-w64-mingw32-windres REQUIRED)

# Every script is read as UTF-8 and preprocessed by the host's plain cpp (no cross compiler):
# RC_INVOKED lets a header of resource ids hide its C++ parts, and the source root is on the
# include path so that scripts include headers as the C++ code does.
function(tomelo_compile_rc rc out)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  get_filename_component(rc ${rc} ABSOLUTE)
  get_filename_component(rcdir ${rc} DIRECTORY)
  get_filename_component(outdir ${out} DIRECTORY)
  file(RELATIVE_PATH depname ${CMAKE_BINARY_DIR} ${out})
  # The dependency file stays in the build tree, out of the pack folders of build/bin.
  string(MD5 key ${out})
  set(depfile ${CMAKE_BINARY_DIR}/CMakeFiles/tomelo_rc_deps/${key}.d)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir} ${CMAKE_BINARY_DIR}/CMakeFiles/tomelo_rc_deps
    COMMAND ${TOMELO_WINDRES} --preprocessor=cpp
            --preprocessor-arg=-DRC_INVOKED
            --preprocessor-arg=-MMD --preprocessor-arg=-MF --preprocessor-arg=${depfile}
            --preprocessor-arg=-MT --preprocessor-arg=${out}
            -c 65001 -I ${rcdir} -I ${CMAKE_SOURCE_DIR} -I ${CMAKE_BINARY_DIR}
            -O res -i ${rc} -o ${out}
    MAIN_DEPENDENCY ${rc}
    DEPENDS ${A_DEPENDS}
    DEPFILE ${depfile}
    WORKING_DIRECTORY ${rcdir}
    COMMENT "Compiling resources ${depname}"
    VERBATIM)
endfunction()

# tomelo_add_pack(NAME RC file.rc OUTPUT_DIR Languages|Skins|Sounds|/absolute/folder [DEPENDS f...])
# A resource pack: the compiled .res written as <OUTPUT_DIR>/<NAME>.plr (relative folders
# are inside build/bin), built with everything else. Packs are only ever read as data.
# DEPENDS names the files the script pulls in by resource statements (icons, pages …).
function(tomelo_add_pack name)
  cmake_parse_arguments(A "" "RC;OUTPUT_DIR" "DEPENDS" ${ARGN})
  if(NOT A_RC OR NOT A_OUTPUT_DIR)
    message(FATAL_ERROR "tomelo_add_pack(${name}): RC and OUTPUT_DIR are required")
  endif()
  if(IS_ABSOLUTE ${A_OUTPUT_DIR})
    set(dir ${A_OUTPUT_DIR})
  else()
    set(dir ${TOMELO_BIN}/${A_OUTPUT_DIR})
  endif()
  set(out ${dir}/${name}.plr)
  tomelo_compile_rc(${A_RC} ${out} DEPENDS ${A_DEPENDS})
  add_custom_target(tomelo_pack_${name} ALL DEPENDS ${out})
  set_target_properties(tomelo_pack_${name} PROPERTIES TOMELO_PACK_FILE ${out})
endfunction()

# tomelo_embed_resources(TARGET file.rc [DEPENDS f...])
# Compiles the script and links its .res image into the target's ELF file as a note
# (owner "Tomelo", type 0x53455254), which lies in a loaded segment: the platform finds it
# through the program headers of the module in memory, or of the file on disk.
function(tomelo_embed_resources target rc)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  get_filename_component(stem ${rc} NAME_WE)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/tomelo_res/${target})
  set(res ${base}/${stem}.res)
  set(src ${base}/${stem}_res.c)
  tomelo_compile_rc(${rc} ${res} DEPENDS ${A_DEPENDS})
  string(REPLACE "\\" "\\\\" incpath ${res})
  string(REPLACE "\"" "\\\"" incpath ${incpath})
  string(REPLACE "\\" "\\\\" incpath ${incpath})
  string(REPLACE "\"" "\\\"" incpath ${incpath})
  file(CONFIGURE OUTPUT ${src} CONTENT
"/* Generated: the resource image of ${target} from ${stem}.rc, as an ELF note. */
__asm__(
  \".pushsection .note.tomelo.res,\\\"a\\\",@note\\n\"
  \".balign 4\\n\"
  \".long 2f - 1f\\n\"
  \".long 4f - 3f\\n\"
  \".long 0x53455254\\n\"
  \"1: .asciz \\\"Tomelo\\\"\\n\"
  \"2: .balign 4\\n\"
  \"3: .incbin \\\"${incpath}\\\"\\n\"
  \"4: .balign 4\\n\"
  \".popsection\\n\");
" @ONLY)
  set_source_files_properties(${src} PROPERTIES OBJECT_DEPENDS ${res} GENERATED TRUE)
  target_sources(${target} PRIVATE ${src})
endfunction()

# tomelo_version_block(TARGET): the program's version block (Resources/VersionBlock.rc),
# which every library, module and executable carries; tomelo_library and tomelo_test call it.
function(tomelo_version_block target)
  tomelo_embed_resources(${target} ${CMAKE_SOURCE_DIR}/Resources/VersionBlock.rc
                         DEPENDS ${CMAKE_SOURCE_DIR}/Resources/ProductInfo.h)
endfunction()
