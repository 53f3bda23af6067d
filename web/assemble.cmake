# Puts the worker and both modules inside the page: cmake -DPAGE= -DWORKER=
# -DCHECK= -DWRITE= -DVERSION= -DOUT= -P assemble.cmake, at %%WORKER%% and
# %%VERSION%%. The worker's source
# stands in a text block, where "</script" would end it early.
file(READ ${PAGE} page)
file(READ ${CHECK} check)
file(READ ${WRITE} write)
file(READ ${WORKER} worker)
set(source "${check}\n${write}\n${worker}")
string(REPLACE "</script" "<\\/script" source "${source}")
# string(REPLACE) of the page with sources this large: one split, no regex.
string(FIND "${page}" "%%WORKER%%" at)
if(at LESS 0)
  message(FATAL_ERROR "${PAGE} has no %%WORKER%%")
endif()
string(SUBSTRING "${page}" 0 ${at} head)
math(EXPR rest "${at} + 10")
string(SUBSTRING "${page}" ${rest} -1 tail)
string(REPLACE "%%VERSION%%" "${VERSION}" head "${head}")
string(REPLACE "%%VERSION%%" "${VERSION}" tail "${tail}")
file(WRITE ${OUT} "${head}${source}${tail}")
