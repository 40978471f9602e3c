# The test bundle of translated message texts, compiled with genrb into the
# package directory <build>/tests/msg/db2zal that the translation tests open.
find_program(ZAL_GENRB genrb REQUIRED)
set(ZAL_TEST_BUNDLE_DIR ${PROJECT_BINARY_DIR}/tests/msg/db2zal)
set(ZAL_TEST_BUNDLE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/base/msg/root.txt ${CMAKE_CURRENT_SOURCE_DIR}/base/msg/fr.txt)
add_custom_command(
  OUTPUT ${ZAL_TEST_BUNDLE_DIR}/root.res ${ZAL_TEST_BUNDLE_DIR}/fr.res
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZAL_TEST_BUNDLE_DIR}
  COMMAND ${ZAL_GENRB} -q -e UTF-8 -d ${ZAL_TEST_BUNDLE_DIR} ${ZAL_TEST_BUNDLE_SOURCES}
  DEPENDS ${ZAL_TEST_BUNDLE_SOURCES}
  COMMENT "Compiling the test message bundle")
add_custom_target(zal_test_bundle DEPENDS ${ZAL_TEST_BUNDLE_DIR}/root.res ${ZAL_TEST_BUNDLE_DIR}/fr.res)
add_dependencies(test_base zal_test_bundle)
