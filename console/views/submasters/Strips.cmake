# The strips' windows (the strip, its header, the panel) and their window tests, included by this
# folder's CMakeLists. Their links and tests are added once the folder's library exists.
set(SUBMASTER_STRIP_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SubMasterX.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SubMasterXHeader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SubMasterXMainView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SubMasterXPopup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PopupSubDialog.cpp)

function(submaster_strip_targets)
  target_link_libraries(console_view_submasters PUBLIC console_masters console_masters_strips console_setup_patch)
  brevantor_test(console_view_submasters_window_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SubMasterStripsWindowTest.cpp
                 LIBS console_view_submasters brevantor_ui_testing)
  add_dependencies(console_view_submasters_window_tests Facepack120LO Facepack120ML Facepack120MH Facepack120HI)
endfunction()
cmake_language(DEFER CALL submaster_strip_targets)
