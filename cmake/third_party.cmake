# The compression libraries the archiver's decoders wrap, built from Debian's source
# packages by this build (never kept in the repository): liblzma (xz-utils), the
# decompression half of libzstd (libzstd) and the PPMd variant I decoder of the LZMA SDK C
# code (7zip); only decoding code is compiled. And libbz2 (bzip2), whole, for the tests:
# the reference our own bzip2 decoder is compared with, and the compressor of its test
# streams.
#
# The Windows builds take zlib from the MinGW sysroot (archiver/CMakeLists.txt); the host
# build compiles it from Debian's source package too, under the sanitizers and with the
# fuzzers' coverage, so the deflate fuzz target sees into inflate.
#
# The sources are unpacked once, at configure time, into a folder the presets share
# (scripts/fetch-sources.sh; needs the deb-src entries scripts/setup.sh adds). Each
# library is then an ordinary static target of this build, compiled with the preset's
# cross compiler and kept in its build folder, so a rebuild costs nothing.
#
# The libraries' own build systems are not used: xz-utils' CMake and libzstd's Makefile
# build encoders, tools and threading that the archiver never calls; what a decoder needs
# is a short list of files and the defines their builds would pass.

set(TOLVANE_THIRD_PARTY_SRC ${CMAKE_SOURCE_DIR}/build/third-party-src CACHE PATH
    "Where Debian's source packages of the compression libraries are unpacked")
set(tolvane_source_packages bzip2 xz-utils libzstd 7zip)
if(NOT WIN32)
  list(APPEND tolvane_source_packages zlib)
endif()
execute_process(
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-sources.sh ${TOLVANE_THIRD_PARTY_SRC}
          ${tolvane_source_packages}
  RESULT_VARIABLE tolvane_fetch_result)
if(NOT tolvane_fetch_result EQUAL 0)
  message(FATAL_ERROR "could not unpack the compression libraries' Debian sources (see above)")
endif()

# Their code, their warnings: ours are errors, theirs are not our business.
set(TOLVANE_THIRD_PARTY_OPTIONS -w)

# libbz2: BZ_NO_STDIO leaves out the FILE* calls and routes the library's internal
# assertions to bz_internal_error, which the program linking it defines.
set(bz2 ${TOLVANE_THIRD_PARTY_SRC}/bzip2)
add_library(tolvane_bz2 STATIC
  ${bz2}/blocksort.c ${bz2}/huffman.c ${bz2}/crctable.c ${bz2}/randtable.c
  ${bz2}/compress.c ${bz2}/decompress.c ${bz2}/bzlib.c)
target_include_directories(tolvane_bz2 SYSTEM PUBLIC ${bz2})
target_compile_definitions(tolvane_bz2 PUBLIC BZ_NO_STDIO)
target_compile_options(tolvane_bz2 PRIVATE ${TOLVANE_THIRD_PARTY_OPTIONS})

# liblzma: the .xz stream decoder and the raw LZMA1 decoder with what they use (block and
# index reading, the checks, the LZMA1/LZMA2, delta and branch-converter filters). The
# defines are those of xz-utils' CMakeLists for a static build, without the encoders.
set(xz ${TOLVANE_THIRD_PARTY_SRC}/xz-utils/src/liblzma)
add_library(tolvane_lzma STATIC
  ${xz}/check/check.c ${xz}/check/crc32_fast.c ${xz}/check/crc32_table.c
  ${xz}/check/crc64_fast.c ${xz}/check/crc64_table.c ${xz}/check/sha256.c
  ${xz}/common/common.c ${xz}/common/block_decoder.c ${xz}/common/block_header_decoder.c
  ${xz}/common/block_util.c ${xz}/common/filter_common.c ${xz}/common/filter_decoder.c
  ${xz}/common/filter_flags_decoder.c ${xz}/common/index.c ${xz}/common/index_hash.c
  ${xz}/common/stream_decoder.c ${xz}/common/stream_flags_common.c
  ${xz}/common/stream_flags_decoder.c ${xz}/common/vli_decoder.c ${xz}/common/vli_size.c
  ${xz}/delta/delta_common.c ${xz}/delta/delta_decoder.c
  ${xz}/lz/lz_decoder.c
  ${xz}/lzma/lzma_decoder.c ${xz}/lzma/lzma2_decoder.c
  ${xz}/simple/simple_coder.c ${xz}/simple/simple_decoder.c ${xz}/simple/x86.c
  ${xz}/simple/powerpc.c ${xz}/simple/ia64.c ${xz}/simple/arm.c ${xz}/simple/armthumb.c
  ${xz}/simple/arm64.c ${xz}/simple/sparc.c)
target_include_directories(tolvane_lzma SYSTEM PUBLIC ${xz}/api)
target_include_directories(tolvane_lzma PRIVATE
  ${xz}/common ${xz}/check ${xz}/lz ${xz}/rangecoder ${xz}/lzma ${xz}/delta ${xz}/simple
  ${xz}/../common)
target_compile_definitions(tolvane_lzma PUBLIC LZMA_API_STATIC)
target_compile_definitions(tolvane_lzma PRIVATE
  HAVE_CHECK_CRC32 HAVE_CHECK_CRC64 HAVE_CHECK_SHA256
  HAVE_DECODERS HAVE_DECODER_LZMA1 HAVE_DECODER_LZMA2 HAVE_DECODER_DELTA HAVE_DECODER_X86
  HAVE_DECODER_POWERPC HAVE_DECODER_IA64 HAVE_DECODER_ARM HAVE_DECODER_ARMTHUMB
  HAVE_DECODER_ARM64 HAVE_DECODER_SPARC
  HAVE_STDBOOL_H HAVE__BOOL HAVE_STDINT_H HAVE_INTTYPES_H HAVE_VISIBILITY=0
  TUKLIB_SYMBOL_PREFIX=lzma_ TUKLIB_FAST_UNALIGNED_ACCESS HAVE___BUILTIN_BSWAPXX
  # x86: the CRC64 of .xz checks by carry-less multiplication where the processor has it
  # (chosen at run time through cpuid), SSE2 for finding the end of a match.
  HAVE_CPUID_H HAVE_IMMINTRIN_H HAVE__MM_MOVEMASK_EPI8 HAVE_USABLE_CLMUL)
target_compile_options(tolvane_lzma PRIVATE ${TOLVANE_THIRD_PARTY_OPTIONS})
if(CMAKE_C_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "i686|x86")
  # A match's bytes are copied with memcpy of a length known only then, a call for every
  # match: into the C runtime's memcpy, which under Wine (msvcrt.dll's) took a quarter
  # of a decode's time on small copies. Inline loops instead: 7-Zip's decoder copies so too.
  target_compile_options(tolvane_lzma PRIVATE -minline-all-stringops -mstringop-strategy=unrolled_loop)
endif()

# libzstd: lib/common and lib/decompress, single-threaded (decoding never uses threads),
# without the legacy formats (zip's method 93 came after them) and without the x86-64
# assembly Huffman loop, which is written for ELF and Mach-O objects.
set(zstd ${TOLVANE_THIRD_PARTY_SRC}/libzstd/lib)
add_library(tolvane_zstd STATIC
  ${zstd}/common/debug.c ${zstd}/common/entropy_common.c ${zstd}/common/error_private.c
  ${zstd}/common/fse_decompress.c ${zstd}/common/xxhash.c ${zstd}/common/zstd_common.c
  ${zstd}/decompress/huf_decompress.c ${zstd}/decompress/zstd_ddict.c
  ${zstd}/decompress/zstd_decompress.c ${zstd}/decompress/zstd_decompress_block.c)
target_include_directories(tolvane_zstd SYSTEM PUBLIC ${zstd})
target_compile_definitions(tolvane_zstd PRIVATE ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM)
target_compile_options(tolvane_zstd PRIVATE ${TOLVANE_THIRD_PARTY_OPTIONS})
if(NOT WIN32)
  # libzstd 1.5.4 works out a prefetch address from a null dictionary end on damaged input
  # (ZSTD_prefetchMatch; its comment says so, and it never reads there): pointer overflow
  # is the one check its code is built without. Found by the zstd fuzz target.
  target_compile_options(tolvane_zstd PRIVATE -fno-sanitize=pointer-overflow)
endif()

# PPMd variant I (rev. 1), the model zip's method 98 uses: the model and its decoder.
set(sdk ${TOLVANE_THIRD_PARTY_SRC}/7zip/C)
add_library(tolvane_ppmd8 STATIC ${sdk}/Ppmd8.c ${sdk}/Ppmd8Dec.c)
target_include_directories(tolvane_ppmd8 SYSTEM PUBLIC ${sdk})
target_compile_options(tolvane_ppmd8 PRIVATE ${TOLVANE_THIRD_PARTY_OPTIONS})

# The host build's fuzz targets check the LZMA decoder against liblzma's own reader of
# .lzma files; and zlib, for the host build only: inflate and what it needs.
if(NOT WIN32)
  target_sources(tolvane_lzma PRIVATE ${xz}/common/alone_decoder.c)
  set(zlib ${TOLVANE_THIRD_PARTY_SRC}/zlib)
  add_library(tolvane_zlib STATIC
    ${zlib}/adler32.c ${zlib}/crc32.c ${zlib}/inffast.c ${zlib}/inflate.c ${zlib}/inftrees.c
    ${zlib}/zutil.c)
  target_include_directories(tolvane_zlib SYSTEM PUBLIC ${zlib})
  target_compile_options(tolvane_zlib PRIVATE ${TOLVANE_THIRD_PARTY_OPTIONS})
endif()
