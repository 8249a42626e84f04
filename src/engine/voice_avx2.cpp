// The group kernel in eight lanes. This file alone is built with -mavx2 -ffp-contract=off (x86-64,
// and both Windows targets): no fused multiply-add, so every lane rounds as the scalar form does. Only the
// kernel lives here, its lane operations in an unnamed namespace; what it calls outside comes from
// files built for the baseline.
#if defined(__AVX2__)
#include <immintrin.h>


#include "engine/voice_group_avx2.h"
#include "engine/voice_group_kernel.h"

namespace vorna {

namespace {

struct Avx2 {
  static constexpr int kWidth = 8;
  using F = __m256;
  using I = __m256i;
  // The storage's blocks are 16-byte aligned: unaligned loads and stores.
  static F load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, F x) { _mm256_storeu_ps(p, x); }
  static I loadi(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void storei(int32_t* p, I x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
  static F set1(float x) { return _mm256_set1_ps(x); }
  static I set1i(int32_t x) { return _mm256_set1_epi32(x); }
  static F zero() { return _mm256_setzero_ps(); }
  static I zeroi() { return _mm256_setzero_si256(); }
  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F andf(F a, F b) { return _mm256_and_ps(a, b); }
  static F andnotf(F a, F b) { return _mm256_andnot_ps(a, b); }  // ~a & b
  static F sel(F m, F a, F b) { return _mm256_blendv_ps(b, a, m); }
  static F subWhere(F m, F a, F b) { return _mm256_blendv_ps(a, _mm256_sub_ps(a, b), m); }  // m ? a - b : a
  static F addWhere(F m, F a, F b) { return _mm256_blendv_ps(a, _mm256_add_ps(a, b), m); }  // m ? a + b : a
  static F cmplt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
  static F cmpge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
  static F cmpgt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
  static F cmple(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
  static F cmpeq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  static F max(F a, F b) { return _mm256_max_ps(a, b); }  // a > b ? a : b
  static F min(F a, F b) { return _mm256_min_ps(a, b); }  // a < b ? a : b
  static F asF(I x) { return _mm256_castsi256_ps(x); }
  static I asI(F x) { return _mm256_castps_si256(x); }
  static I addi(I a, I b) { return _mm256_add_epi32(a, b); }
  static I subi(I a, I b) { return _mm256_sub_epi32(a, b); }
  static I andi(I a, I b) { return _mm256_and_si256(a, b); }
  static I andnoti(I a, I b) { return _mm256_andnot_si256(a, b); }  // ~a & b
  static I seli(I m, I a, I b) { return _mm256_blendv_epi8(b, a, m); }
  static I cmpgti(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
  static I cmpeqi(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
  static I round(F x) { return _mm256_cvtps_epi32(x); }  // nearest, halves to even, as nearbyint
  static F toFloat(I x) { return _mm256_cvtepi32_ps(x); }
  static I slli2(I x) { return _mm256_slli_epi32(x, 2); }
  static I slli16(I x) { return _mm256_slli_epi32(x, 16); }
  static I srai16(I x) { return _mm256_srai_epi32(x, 16); }
  static int movemask(F x) { return _mm256_movemask_ps(x); }
  // Bit j set when the j-th of eight flags is true.
  static int trueBits(const bool* flags) {
    return ~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags)),
                                             _mm_setzero_si128())) &
           0xff;
  }
  static I maskOfBits(int bits) {
    const __m256i lane = _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), lane), lane);
  }
  // Each lane in `bits` gathers its sample pair (two int16) at 2 x index of its own wave, by
  // address; the others read nothing and give 0.
  static I readPairs(const int16_t* const* data, I index, int bits) {
#if defined(__i386__)
    // 32-bit addresses: eight lanes of one gather, the address wrapping as the processor's does.
    const __m256i address = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data)),
                                             _mm256_slli_epi32(index, 2));
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), static_cast<const int*>(nullptr), address,
                                       maskOfBits(bits), 1);
#else
    const __m256i address0 = _mm256_add_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data)),
                                              _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(index)), 2));
    const __m256i address1 =
        _mm256_add_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 4)),
                         _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(index, 1)), 2));
    const __m256i mask = maskOfBits(bits);
    const __m128i pairs0 = _mm256_mask_i64gather_epi32(_mm_setzero_si128(), static_cast<const int*>(nullptr),
                                                       address0, _mm256_castsi256_si128(mask), 1);
    const __m128i pairs1 = _mm256_mask_i64gather_epi32(_mm_setzero_si128(), static_cast<const int*>(nullptr),
                                                       address1, _mm256_extracti128_si256(mask, 1), 1);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(pairs0), pairs1, 1);
#endif
  }
  // Rows of eight lanes (n of them, n a multiple of 4) into eight rows of `stride` floats, one per
  // lane, four by four.
  static void columns(const float* rows, int n, float* out, int stride) {
    for (int c = 0; c < 8; c += 4) {
      for (int i = 0; i < n; i += 4) {
        __m128 r0 = _mm_load_ps(rows + 8 * i + c), r1 = _mm_load_ps(rows + 8 * i + 8 + c);
        __m128 r2 = _mm_load_ps(rows + 8 * i + 16 + c), r3 = _mm_load_ps(rows + 8 * i + 24 + c);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_store_ps(out + c * stride + i, r0);
        _mm_store_ps(out + (c + 1) * stride + i, r1);
        _mm_store_ps(out + (c + 2) * stride + i, r2);
        _mm_store_ps(out + (c + 3) * stride + i, r3);
      }
    }
  }
  // Each lane's sample pair at its byte offset from one base.
  static I readPairsAt(const char* base, I offset) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offset, 1);
  }
  static F lookup(const float* table, I index) { return _mm256_i32gather_ps(table, index, 4); }
};

}  // namespace

void renderGroupRunAvx2(Voice* const* voices, VoiceGroupLanes& group, int lanes, int n) {
  GroupKernel<Avx2>::run(voices, group, 0, lanes, n);
}

}  // namespace vorna
#endif
