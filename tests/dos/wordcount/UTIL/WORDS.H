#define MAX_WORDS 64
#define WORD_LEN 16

struct word { char text[WORD_LEN]; int count; };
struct word_table { struct word w[MAX_WORDS]; int n; };

void words_init(struct word_table *t);
void words_count(struct word_table *t, const char *s);
void words_sort(struct word_table *t);
int words_total(const struct word_table *t);
