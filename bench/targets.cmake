# corvane_bench(NAME libs...) per line: bench/NAME.cpp
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
corvane_bench(raster_bench sw3d SDL2::SDL2 PkgConfig::PIXMAN)
find_package(EXPAT REQUIRED)
corvane_bench(xml_bench data EXPAT::EXPAT)
corvane_bench(expr_bench data muparser)
corvane_bench(ui_bench ui)
