// A library that loads but offers no entry point, put in place of an outside
// library to show what the program does when an entry point is missing.
namespace {
[[maybe_unused]] int nothing = 0;
}
