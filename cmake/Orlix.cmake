# The layers of the main program, each its own static library that links only
# the layers below it:
#   orlix_platform     platform/ stand-ins: Qt Core/Gui/Network, no core
#   orlix_core         data access, settings, log, rules: no widgets
#   orlix_platform_ui  stand-ins that need widgets or printers
#   orlix_output       output/: the report engine and form, mail, SMTP, MIME;
#                      prints without widgets
#   orlix_engine       the widget-free units of the subsystems: rules, data,
#                      file formats, clients (docs/Libraries.md)
#   orlix_mainwindow_engine  the main window's widget-free units (mainwindow/
#                      outside forms/), over the engine
#   orlix_core_ui      the windows of core
#   orlix              the windows of the subsystems (mainwindow, billing,
#                      ksef, ...) over the engine, then app/
# A layer compiles against an include root that holds only its own folders and
# those below it (links in the build folder), and against the Qt modules of
# its level only, so an include that points upward fails the build.

set(ORLIX_LOW_QT Qt6::Core Qt6::Gui Qt6::Network)
set(ORLIX_UI_QT Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Charts Qt6::Network)
set(ORLIX_PLATFORM_LIBS
  PkgConfig::ODBCINST PkgConfig::CURL PkgConfig::CARES PkgConfig::PSL PkgConfig::LIBZIP PkgConfig::QRENCODE PkgConfig::LIBXML2
  PkgConfig::XMLSEC PkgConfig::XLSXWRITER PkgConfig::OPENSSL PkgConfig::OPING)
# Libraries every subsystem may use.
set(ORLIX_COMMON_LIBS ${ORLIX_UI_QT} PkgConfig::MARIADB ${ORLIX_PLATFORM_LIBS})

# Which library a unit goes into is its folder's business: the files of a
# folder's forms/ use widgets (windows, dialogs, printout forms, printers),
# the rest of the folder builds without them (docs/Libraries.md).
set(ORLIX_SUBSYSTEMS mainwindow billing ksef payments network printouts registers)

# Unity builds: a target's units compile in batches, each batch one
# translation unit, so the headers they share are parsed once per batch.
# -DORLIX_UNITY=OFF compiles every unit on its own (to find which unit a
# message belongs to, or to check that a unit includes what it uses).
option(ORLIX_UNITY "Compile the tests, the benches and the larger libraries in batches" ON)
function(orlix_unity target batch)
  if(NOT ORLIX_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # Within a batch the units are included like headers: the types of their
  # anonymous namespaces would warn.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# A target whose moc file holds nothing or a class or two compiles it without
# the precompiled header: loading that cost more than the file itself.
function(orlix_moc_without_pch target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# An include root in the build folder: links to the named folders or files of
# the source tree, nothing else.
function(orlix_include_root root)
  set(dir ${CMAKE_BINARY_DIR}/layers/${root})
  file(MAKE_DIRECTORY ${dir})
  foreach(entry ${ARGN})
    get_filename_component(parent ${dir}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${dir}/${entry})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${entry} ${dir}/${entry} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# Sources of a folder (sub-folders included), so new units need no CMake edits.
function(orlix_glob out folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# The sources of a folder itself, without its sub-folders: the widget-free
# part of a folder (its forms/ hold the rest).
function(orlix_glob_top out folder)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Paths relative to the source tree.
function(orlix_relative out)
  set(rel)
  foreach(f ${ARGN})
    file(RELATIVE_PATH r ${CMAKE_SOURCE_DIR} ${f})
    list(APPEND rel ${r})
  endforeach()
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

function(orlix_layer name root pch)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/layers/${root})
  target_precompile_headers(${name} REUSE_FROM ${pch})
  target_link_libraries(${name} PRIVATE orlix_warnings)
endfunction()

# The layers below the subsystems.
function(orlix_lower_layers)
  orlix_glob_top(platform_low_srcs platform)
  orlix_glob(platform_ui_srcs platform/forms)
  orlix_glob_top(core_low_srcs core)
  orlix_glob(core_ui_srcs core/forms)
  # The widget-free layers see the widget-free files only; the windows of core
  # see everything below them.
  orlix_relative(platform_entries ${platform_low_srcs})
  orlix_relative(low_entries ${platform_low_srcs} ${core_low_srcs})
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers/platform ${CMAKE_BINARY_DIR}/layers/core)
  orlix_include_root(platform ${platform_entries})
  orlix_include_root(core ${low_entries})
  orlix_include_root(core_ui platform core)

  orlix_layer(orlix_platform platform orlix_pch_low ${platform_low_srcs})
  target_link_libraries(orlix_platform PUBLIC ${ORLIX_LOW_QT} ${ORLIX_PLATFORM_LIBS})

  orlix_layer(orlix_core core orlix_pch_low ${core_low_srcs})
  target_link_libraries(orlix_core PUBLIC orlix_platform PkgConfig::MARIADB)

  orlix_layer(orlix_platform_ui core_ui orlix_pch ${platform_ui_srcs})
  target_link_libraries(orlix_platform_ui PUBLIC orlix_platform ${ORLIX_UI_QT})

  orlix_layer(orlix_core_ui core_ui orlix_pch ${core_ui_srcs})
  target_link_libraries(orlix_core_ui PUBLIC orlix_core orlix_platform_ui ${ORLIX_UI_QT})

  orlix_moc_without_pch(orlix_platform)
  orlix_moc_without_pch(orlix_platform_ui)
  # Most of a small unit's compile is loading the precompiled header: batched.
  orlix_unity(orlix_platform 8)
  orlix_unity(orlix_core 8)
  orlix_unity(orlix_core_ui 8)

  set(ORLIX_LOW_ENTRIES ${low_entries} PARENT_SCOPE)
endfunction()

# The headers of Qt's printing without those of the widgets its target drags
# along: output/ prints, and <QWidget> is still not there for it.
add_library(orlix_print_headers INTERFACE)
get_target_property(print_dirs Qt6::PrintSupport INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(orlix_print_headers INTERFACE ${print_dirs})

# The output toolkit (output/): reports drawn on printers and PDF files, the
# mail client, SMTP and MIME, below the engine, which mails and prints. Its
# root holds platform/, core's widget-free files but the message box, the two
# printer stand-ins and output/; its headers need neither printing nor widgets,
# so nothing of either reaches the engine through it. What shows a report
# comes from the windows through its hooks (ReportFormHooks).
function(orlix_output_layer)
  orlix_glob_top(output_srcs output)
  orlix_relative(entries ${output_srcs})
  list(APPEND entries ${ORLIX_LOW_ENTRIES} platform/forms/PdfPrinter.h platform/forms/DefaultPrinter.h)
  list(REMOVE_ITEM entries core/MessageBox.h)
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers/output)
  orlix_include_root(output ${entries})
  orlix_layer(orlix_output output orlix_pch_low ${output_srcs})
  target_link_libraries(orlix_output PUBLIC orlix_core PRIVATE orlix_print_headers)
  # Linked, never compiled against: the printers' code and Qt's printing.
  set_property(TARGET orlix_output APPEND PROPERTY INTERFACE_LINK_LIBRARIES
                                                   $<LINK_ONLY:orlix_platform_ui> $<LINK_ONLY:Qt6::PrintSupport>)
  orlix_unity(orlix_output 8)
  orlix_moc_without_pch(orlix_output)
endfunction()

# The engine: the files of the subsystem folders outside their forms/,
# mainwindow/ aside. Its include root holds them, output/ and the widget-free
# files of platform/ and core/ but the message box (core/MessageBox.h,
# core/ProgramPartMissing.h): an engine unit talks to the operator through
# core/OperatorCallbacks.h.
set(ORLIX_ENGINE_FOLDERS billing ksef payments network printouts registers)
function(orlix_engine_layer)
  set(engine_files)
  foreach(sub ${ORLIX_ENGINE_FOLDERS})
    orlix_glob_top(srcs ${sub})
    list(APPEND engine_files ${srcs})
  endforeach()
  orlix_relative(entries ${engine_files})
  list(APPEND entries ${ORLIX_LOW_ENTRIES} output)
  list(REMOVE_ITEM entries core/MessageBox.h core/ProgramPartMissing.h)
  # Made afresh: a unit that leaves the engine leaves its root too.
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers/engine)
  orlix_include_root(engine ${entries})
  orlix_layer(orlix_engine engine orlix_pch_low ${engine_files})
  target_link_libraries(orlix_engine PUBLIC orlix_output orlix_core)
  orlix_unity(orlix_engine 8)
  orlix_moc_without_pch(orlix_engine)
  set(ORLIX_ENGINE_ENTRIES ${entries} PARENT_SCOPE)
endfunction()

# The main window's rules and data (mainwindow/ outside forms/): above the
# engine, which therefore cannot include them, below every window.
function(orlix_mainwindow_engine_layer)
  orlix_glob_top(srcs mainwindow)
  orlix_relative(entries ${srcs})
  list(APPEND entries ${ORLIX_ENGINE_ENTRIES})
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers/mainwindow_engine)
  orlix_include_root(mainwindow_engine ${entries})
  orlix_layer(orlix_mainwindow_engine mainwindow_engine orlix_pch_low ${srcs})
  target_link_libraries(orlix_mainwindow_engine PUBLIC orlix_engine)
  orlix_unity(orlix_mainwindow_engine 8)
  orlix_moc_without_pch(orlix_mainwindow_engine)
endfunction()

# A test of a layer's wall (EngineWall, OutputWall, WindowsWall): one unit of the layer
# with one include more (none: as it is), compiled on demand against the
# layer's include root and the libraries given. With an include the test
# passes only when the compiler says that header is not there.
function(orlix_wall_test wall root unit name include)
  set(target orlix_wall_${wall}_${name})
  set(src ${CMAKE_BINARY_DIR}/wall/${wall}${name}.cpp)
  set(text "#include \"${unit}\"\n")
  if(include)
    set(text "#include ${include}\n${text}")
  endif()
  file(CONFIGURE OUTPUT ${src} CONTENT "${text}")
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${src})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/layers/${root})
  target_link_libraries(${target} PRIVATE ${ARGN} orlix_warnings)
  # The unit is included like a header here: its anonymous namespace would warn.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  add_test(NAME ${wall}Wall.${name} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
  # Builds in one tree take turns.
  set_tests_properties(${wall}Wall.${name} PROPERTIES RESOURCE_LOCK orlix_build_tree)
  if(include)
    string(REGEX REPLACE "[<>\"]" "" header "${include}")
    set_tests_properties(${wall}Wall.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${header}: No such file")
  endif()
endfunction()

function(orlix_wall_tests)
  # The settlement unit against the engine's root.
  set(unit billing/Rozliczenia.cpp)
  orlix_wall_test(Engine engine ${unit} Unit "" orlix_core)
  orlix_wall_test(Engine engine ${unit} QWidget "<QWidget>" orlix_core)
  orlix_wall_test(Engine engine ${unit} QDialog "<QDialog>" orlix_core)
  orlix_wall_test(Engine engine ${unit} MessageBox "\"core/MessageBox.h\"" orlix_core)
  orlix_wall_test(Engine engine ${unit} WindowHeader "\"billing/forms/FvWystaw.h\"" orlix_core)
  orlix_wall_test(Engine engine ${unit} MainWindowRules "\"mainwindow/UserRules.h\"" orlix_core)
  # The report form against the output room's root: Qt's printing is there,
  # the widgets and the preview window it hands its runs to are not.
  set(unit output/ReportForm.cpp)
  orlix_wall_test(Output output ${unit} Unit "" orlix_core orlix_print_headers)
  orlix_wall_test(Output output ${unit} QWidget "<QWidget>" orlix_core orlix_print_headers)
  orlix_wall_test(Output output ${unit} PreviewWindow "\"printouts/forms/PodgladRaportu.h\"" orlix_core
                  orlix_print_headers)
  # A window of the subsystems (the script templates) against the windows' root.
  set(unit network/forms/Skrypty.cpp)
  set(libs orlix_engine orlix_core_ui ${ORLIX_COMMON_LIBS})
  orlix_wall_test(Windows windows ${unit} Unit "" ${libs})
  orlix_wall_test(Windows windows ${unit} MainWindow "\"mainwindow/forms/Glowny.h\"" ${libs})
  orlix_wall_test(Windows windows ${unit} MainWindowRules "\"mainwindow/UserRules.h\"" ${libs})
endfunction()

# The folders of the subsystems' windows, below the main window: they see
# each other, the engine and the layers below, never mainwindow/ (its own
# widget-free units included), so an include of the main window fails there.
set(ORLIX_WINDOW_FOLDERS billing ksef network payments printouts registers)

# The windows of a subsystem are one object library built from its forms/;
# the windows of the subsystems may call each other.
function(orlix_subsystem name)
  orlix_glob(srcs ${name}/forms)
  if(NOT srcs)
    return()
  endif()
  add_library(orlix_${name} OBJECT ${srcs})
  target_link_libraries(orlix_${name} PUBLIC orlix_engine orlix_core_ui ${ORLIX_COMMON_LIBS} PRIVATE orlix_warnings)
  if(name STREQUAL "mainwindow")
    target_link_libraries(orlix_${name} PUBLIC orlix_mainwindow_engine)
  endif()
  if(name IN_LIST ORLIX_WINDOW_FOLDERS)
    orlix_include_root(windows platform core output ${ORLIX_WINDOW_FOLDERS})
    target_include_directories(orlix_${name} PRIVATE ${CMAKE_BINARY_DIR}/layers/windows)
  else()
    target_include_directories(orlix_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  endif()
  target_precompile_headers(orlix_${name} REUSE_FROM orlix_pch)
  orlix_unity(orlix_${name} 8)
endfunction()

# One GoogleTest executable per test folder; each suite is its own CTest entry.
function(orlix_test_folder name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  # Units several programs share are compiled once, in a library of their own.
  if(ORLIX_TEST_SHARED_UNITS)
    list(REMOVE_ITEM srcs ${ORLIX_TEST_SHARED_UNITS})
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(test-${name} ${srcs})
  set_target_properties(test-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(test-${name} PRIVATE orlix_test_support orlix Qt6::Test GTest::gtest GTest::gmock
                                             orlix_warnings)
  # The synthetic ISP generator of bench/ doubles as a fixture.
  if(EXISTS ${CMAKE_SOURCE_DIR}/bench/common)
    target_link_libraries(test-${name} PRIVATE orlix_bench_common)
  endif()
  target_precompile_headers(test-${name} REUSE_FROM orlix_pch)
  orlix_unity(test-${name} ${ORLIX_TEST_BATCH})
  orlix_moc_without_pch(test-${name})
  orlix_add_test_suites(test-${name} ${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
