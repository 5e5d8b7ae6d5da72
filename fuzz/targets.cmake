# corvane_fuzz_target(NAME libs...) per line: fuzz/NAME.cpp, corpus in tests/fuzz-corpus/NAME/
corvane_fuzz_target(text_utils app)
corvane_fuzz_target(user_dirs platform)
corvane_fuzz_target(pak_mount data)
corvane_fuzz_target(xml_reader data)
corvane_fuzz_target(desc_parser data app)
corvane_fuzz_target(constants_xml data app)
corvane_fuzz_target(expression data)
corvane_fuzz_target(image_decoders render)
