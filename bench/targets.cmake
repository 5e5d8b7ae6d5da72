# corvane_bench(NAME libs...) per line: bench/NAME.cpp
corvane_bench(expr_bench data muparser)
