# Writes the build's version numbers and date into a header; the file is touched only when its
# text changes, so an unchanged day rebuilds nothing. string(TIMESTAMP) honours SOURCE_DATE_EPOCH.
string(TIMESTAMP build_date "%Y-%m-%d" UTC)
string(REPLACE "." ";" parts "${VERSION}")
set(numbers 0 0 0 0)
set(i 0)
foreach(p IN LISTS parts)
    if(i LESS 4)
        list(REMOVE_AT numbers ${i})
        list(INSERT numbers ${i} ${p})
    endif()
    math(EXPR i "${i} + 1")
endforeach()
list(GET numbers 0 major)
list(GET numbers 1 minor)
list(GET numbers 2 bug)
list(GET numbers 3 nonrelease)
set(text "#pragma once
// Generated at build time.
#define VANTLER_MAJOR_VERSION ${major}
#define VANTLER_MINOR_VERSION ${minor}
#define VANTLER_BUG_VERSION ${bug}
#define VANTLER_NONRELEASE_VERSION ${nonrelease}
#define VANTLER_BUILD_DATE \"${build_date}\"
")
file(CONFIGURE OUTPUT "${OUT}" CONTENT "${text}" @ONLY)
