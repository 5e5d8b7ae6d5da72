# corvane_fuzz_target(NAME libs...) per line: fuzz/NAME.cpp, corpus in tests/fuzz-corpus/NAME/
corvane_fuzz_target(text_utils app)
corvane_fuzz_target(image_decoders render)
