# The command-line tool run as a process on the pictures and golden files in data/.
zs_core_test(test_cli test_cli.cpp)
target_compile_definitions(test_cli PRIVATE ZS_CLI_PATH="$<TARGET_FILE:zendrasolt-cli>")
add_dependencies(test_cli zendrasolt-cli)

# The matching flags and the quality file.
zs_core_test(test_cli_matching test_cli_matching.cpp)
target_compile_definitions(test_cli_matching PRIVATE ZS_CLI_PATH="$<TARGET_FILE:zendrasolt-cli>")
add_dependencies(test_cli_matching zendrasolt-cli)

# A batch spread by GNU parallel, as the README shows it.
add_test(NAME ParallelBatch COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/parallel_batch.sh $<TARGET_FILE:zendrasolt-cli>
         ${ZS_TEST_DATA_DIR})
set_tests_properties(ParallelBatch PROPERTIES SKIP_RETURN_CODE 77)

# Damaged pictures and configuration files too large, refused.
zs_core_test(test_cli_refusals test_cli_refusals.cpp)
target_compile_definitions(test_cli_refusals PRIVATE ZS_CLI_PATH="$<TARGET_FILE:zendrasolt-cli>")
add_dependencies(test_cli_refusals zendrasolt-cli)

# Configuration values that do not read: warnings and refusals.
zs_core_test(test_cli_config test_cli_config.cpp)
target_compile_definitions(test_cli_config PRIVATE ZS_CLI_PATH="$<TARGET_FILE:zendrasolt-cli>")
add_dependencies(test_cli_config zendrasolt-cli)
