# The engine_modules check on a small tree with one fault of every kind (fixture
# engine_modules): each must be named, and the check must fail.
cmake_minimum_required(VERSION 3.25)
set(tree ${FIXTURE}/src/engine)
execute_process(
    COMMAND ${CMAKE_COMMAND} -DENGINE_DIR=${tree} -DMODULES_FILE=${FIXTURE}/modules.cmake
            -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree that breaks its layering:\n${out}")
endif()
set(expected
    "src/engine/core/log.hpp: includes engine/physics/physics.hpp but module core does not use physics"
    "src/engine/core/log.hpp: includes the engine root's engine/engine.hpp"
    "src/engine/scene/world.hpp: includes engine/core/internal/detail.hpp, internal to module core"
    "src/engine/stray: a folder that is no module"
    "the uses of modules root, scene, physics form a cycle")
foreach(line IN LISTS expected)
    string(FIND "${out}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the check did not report \"${line}\":\n${out}")
    endif()
endforeach()
# Nothing else: a module's own internal header and the root's uses are fine.
foreach(line IN ITEMS "core/log.hpp: includes engine/core/internal" "src/engine/engine.hpp:")
    string(FIND "${out}" "${line}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the check reported an allowed include (${line}):\n${out}")
    endif()
endforeach()
