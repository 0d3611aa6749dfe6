# Checks that ringlib/README.md shows, as a cpp code block, exactly the lines of SOURCE between
# its "README example" markers: the example the test binary compiles and runs.
#   cmake -DREADME=ringlib/README.md -DSOURCE=ringlib/ring/multiply_example_test.cpp -P this
file(READ "${SOURCE}" source)
set(begin_marker "// README example: begin\n")
set(end_marker "// README example: end\n")
string(FIND "${source}" "${begin_marker}" begin)
string(FIND "${source}" "${end_marker}" end)
if(begin EQUAL -1 OR end EQUAL -1 OR end LESS begin)
  message(FATAL_ERROR "${SOURCE}: no README example between its markers")
endif()
string(LENGTH "${begin_marker}" skip)
math(EXPR first "${begin} + ${skip}")
math(EXPR length "${end} - ${first}")
string(SUBSTRING "${source}" ${first} ${length} example)
file(READ "${README}" readme)
string(FIND "${readme}" "```cpp\n${example}```\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} does not show the example of ${SOURCE} as it is there; "
                      "copy the lines between its markers into the README's cpp block")
endif()
message(STATUS "${README} shows the example of ${SOURCE}")
