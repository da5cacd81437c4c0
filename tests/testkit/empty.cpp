// Keeps the test kit library non-empty before helpers exist.
