# The command-line tool run as a process on the pictures and golden files in data/.
zs_core_test(test_cli test_cli.cpp)
target_compile_definitions(test_cli PRIVATE ZS_CLI_PATH="$<TARGET_FILE:zendrasolt-cli>")
add_dependencies(test_cli zendrasolt-cli)

zs_core_test(test_cli_refusals test_cli_refusals.cpp)
target_compile_definitions(test_cli_refusals PRIVATE ZS_CLI_PATH="$<TARGET_FILE:zendrasolt-cli>")
add_dependencies(test_cli_refusals zendrasolt-cli)
