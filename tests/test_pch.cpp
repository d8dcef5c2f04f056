// Carrier of the test framework's precompiled header; the suites reuse it.
