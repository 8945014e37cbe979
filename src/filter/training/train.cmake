# Runs the filter engine's training: a request corpus drawn from the lists, then the
# instrumented trainer over it, which leaves its counts in DIR.
#   cmake -DNODE=... -DGENERATOR=... -DTRAINER=... -DDIR=... -DLISTS=a;b -P train.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${NODE} ${GENERATOR} --seed 2718 ${LISTS}
                OUTPUT_FILE ${DIR}/requests.json RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "the training corpus could not be generated (${generated})")
endif()
execute_process(COMMAND ${TRAINER} --requests ${DIR}/requests.json --image ${DIR}/engine.img
                        ${LISTS}
                RESULT_VARIABLE trained)
if(NOT trained EQUAL 0)
  message(FATAL_ERROR "the filter training run failed (${trained})")
endif()
file(REMOVE ${DIR}/requests.json ${DIR}/engine.img)
file(TOUCH ${DIR}/trained)
