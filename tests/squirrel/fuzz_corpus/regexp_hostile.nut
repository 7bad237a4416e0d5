local s = "a"
for (local i = 0; i < 12; i++) s += s
try { regexp("(a*)*(a|aa)*(a?){50}b").match(s) } catch (e) {}
try { regexp("((((((((((a{1000}){1000}){1000})))))))))") } catch (e) {}
try { regexp("(").match(s) } catch (e) {}
