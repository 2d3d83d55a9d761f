# The headless suites that keep a process of their own although they are short: what they check
# or change belongs to the whole process, which the suites before or after them in a shared one
# would see (cmake/VelmoraSuiteTests.cmake groups the others; the tests' main fails a suite that
# leaves the environment, working folder, mask, locale or signal handlers changed for a later one).
list(APPEND VELMORA_SUITES_ALONE
  # Which libraries the program has loaded, before any test loads more.
  ServerStartup
  # The font tables are built once a process, from the folders of its first call.
  TextObjFonts
  # The content library's server ignores SIGPIPE for the rest of the process.
  PortTest
  QuroWndTest
  CommandsTest
)
