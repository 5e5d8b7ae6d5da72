# corvane_bench(NAME libs...) per line: bench/NAME.cpp
