# corvane_bench(NAME libs...) per line: bench/NAME.cpp
find_package(EXPAT REQUIRED)
corvane_bench(xml_bench data EXPAT::EXPAT)
corvane_bench(expr_bench data muparser)
