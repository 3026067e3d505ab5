/* ASM source [output]: a two-pass assembler for a little of the 8086, the
   way the era's small assemblers worked. Pass 1 gives each label its
   address; pass 2 writes the bytes of a .COM (origin 100h). Understood:
     label:          mov r8, imm      mov r16, imm|label
     int imm         jmp label        call label       ret
     db item, ...    dw item, ...     org n            ; comments
   Numbers are decimal, hex with h (0-led), or 'c'; db takes 'strings'.
   Exit code: the number of lines in error. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define LINE 160
#define MAX_LABELS 100

char label_name[MAX_LABELS][16];
unsigned label_addr[MAX_LABELS];
int labels;

unsigned pc;
int pass, errors, line_no;
FILE *out;
unsigned char image[4096];
unsigned size;

char *regs8[] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
char *regs16[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};

void error(what)
char *what;
{
  if (pass == 2) printf("line %d: %s\n", line_no, what);
  errors++;
}

void emit(b)
int b;
{
  if (pass == 2 && pc >= 0x100 && pc - 0x100 < sizeof image) {
    image[pc - 0x100] = b;
    if (pc - 0x100 + 1 > size) size = pc - 0x100 + 1;
  }
  pc++;
}

void emit16(w)
unsigned w;
{
  emit(w & 0xFF);
  emit(w >> 8);
}

char *skip(p)
char *p;
{
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

int find_reg(name, table)
char *name;
char **table;
{
  int i;
  for (i = 0; i < 8; i++)
    if (strcmp(name, table[i]) == 0) return i;
  return -1;
}

/* A word of letters, digits and _ from p into w (lower-cased); gives the rest. */
char *word(p, w)
char *p, *w;
{
  int n = 0;
  p = skip(p);
  while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_') {
    if (n < 15) w[n++] = (*p >= 'A' && *p <= 'Z') ? *p + 32 : *p;
    p++;
  }
  w[n] = 0;
  return p;
}

int lookup(name)
char *name;
{
  int i;
  for (i = 0; i < labels; i++)
    if (strcmp(label_name[i], name) == 0) return i;
  return -1;
}

/* A value: number, character or label. Labels unknown in pass 1 count 0. */
unsigned value(w)
char *w;
{
  int i, len = strlen(w);
  unsigned v = 0;
  if (w[0] >= '0' && w[0] <= '9') {
    if (w[len - 1] == 'h') {
      for (i = 0; i < len - 1; i++) {
        int c = w[i];
        v = v * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
      }
    } else {
      for (i = 0; i < len; i++) v = v * 10 + w[i] - '0';
    }
    return v;
  }
  if ((i = lookup(w)) >= 0) return label_addr[i];
  if (pass == 2) error("undefined label");
  return 0;
}

/* One operand into w; a 'c' character becomes its number. Gives the rest. */
char *operand(p, w)
char *p, *w;
{
  p = skip(p);
  if (*p == '\'' && p[1] && p[2] == '\'') {
    sprintf(w, "%d", (unsigned char)p[1]);
    return p + 3;
  }
  return word(p, w);
}

void data(p, wide)
char *p;
int wide;
{
  char w[16];
  for (;;) {
    p = skip(p);
    if (*p == '\'' && !wide) {
      for (p++; *p && *p != '\''; p++) emit(*p);
      if (*p) p++;
    } else {
      p = operand(p, w);
      if (!w[0]) {
        error("bad data");
        return;
      }
      if (wide)
        emit16(value(w));
      else
        emit(value(w));
    }
    p = skip(p);
    if (*p != ',') return;
    p++;
  }
}

void statement(p)
char *p;
{
  char op[16], a[16], b[16], *q;
  int r;
  p = word(p, op);
  q = skip(p);
  if (*q == ':') {
    if (pass == 1) {
      if (lookup(op) >= 0)
        error("label defined twice");
      else if (labels < MAX_LABELS) {
        strcpy(label_name[labels], op);
        label_addr[labels++] = pc;
      }
    }
    p = word(q + 1, op);
  }
  if (!op[0]) return;
  if (strcmp(op, "org") == 0) {
    operand(p, a);
    pc = value(a);
  } else if (strcmp(op, "db") == 0) {
    data(p, 0);
  } else if (strcmp(op, "dw") == 0) {
    data(p, 1);
  } else if (strcmp(op, "ret") == 0) {
    emit(0xC3);
  } else if (strcmp(op, "int") == 0) {
    operand(p, a);
    emit(0xCD);
    emit(value(a));
  } else if (strcmp(op, "jmp") == 0 || strcmp(op, "call") == 0) {
    operand(p, a);
    emit(op[0] == 'j' ? 0xE9 : 0xE8);
    emit16(value(a) - (pc + 2));
  } else if (strcmp(op, "mov") == 0) {
    p = word(p, a);
    p = skip(p);
    if (*p != ',') {
      error("comma expected");
      return;
    }
    operand(p + 1, b);
    if ((r = find_reg(a, regs8)) >= 0) {
      emit(0xB0 + r);
      emit(value(b));
    } else if ((r = find_reg(a, regs16)) >= 0) {
      emit(0xB8 + r);
      emit16(value(b));
    } else {
      error("register expected");
    }
  } else {
    error("unknown instruction");
  }
}

/* Cuts a comment that is not inside a string. */
void uncomment(s)
char *s;
{
  int quoted = 0;
  for (; *s; s++) {
    if (*s == '\'') quoted = !quoted;
    if ((*s == ';' && !quoted) || *s == '\n' || *s == '\r') {
      *s = 0;
      return;
    }
  }
}

int main(argc, argv)
int argc;
char **argv;
{
  char buf[LINE], name[80], *dot;
  FILE *in;
  if (argc < 2) {
    printf("usage: ASM source [output]\n");
    return 255;
  }
  if ((in = fopen(argv[1], "r")) == NULL) {
    printf("cannot open %s\n", argv[1]);
    return 255;
  }
  for (pass = 1; pass <= 2; pass++) {
    pc = 0x100;
    errors = line_no = 0;
    fseek(in, 0L, 0);
    while (fgets(buf, LINE, in)) {
      line_no++;
      uncomment(buf);
      statement(buf);
    }
  }
  fclose(in);
  if (argc > 2)
    strcpy(name, argv[2]);
  else {
    strcpy(name, argv[1]);
    if ((dot = strrchr(name, '.')) != NULL) *dot = 0;
    strcat(name, ".COM");
  }
  if (errors) {
    printf("%d error(s)\n", errors);
    return errors;
  }
  if ((out = fopen(name, "wb")) == NULL || fwrite(image, 1, size, out) != size) {
    printf("cannot write %s\n", name);
    return 255;
  }
  fclose(out);
  printf("%s: %u bytes\n", name, size);
  return 0;
}
