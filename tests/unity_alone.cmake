# The test files that compile on their own rather than in a batch of the unity build, each with
# its reason. A test file's body after its includes lives in a namespace named after the file, and
# its macros are undefined at its end, so that no neighbour in a batch can clash with it.
set(VELMORA_UNITY_ALONE
)
