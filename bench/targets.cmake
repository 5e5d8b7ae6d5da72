# corvane_bench(NAME libs...) per line: bench/NAME.cpp
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
corvane_bench(raster_bench sw3d SDL2::SDL2 PkgConfig::PIXMAN)
corvane_bench(expr_bench data muparser)
