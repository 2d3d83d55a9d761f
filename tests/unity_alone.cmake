# The test files that compile on their own rather than in a batch of the unity build, each with
# its reason. File-local names (unnamed-namespace helpers, constants, types, fixtures, and what a
# using-directive brings in) are each test file's own, kept in a namespace named after the file or
# given a name no other file of the program uses, so that files join any batch: give a new one a
# name of its own rather than listing its file here.
set(VELMORA_UNITY_ALONE
)
