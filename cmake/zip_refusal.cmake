# Run by cpack before the Windows zip is made: a zip that would lack what its
# README promises is not made; the message names the missing command.
message(FATAL_ERROR "${CPACK_TAPEWREN_REFUSAL}")
