try { local a = array(1 << 40) } catch (e) {}
try { local b = array(-5) } catch (e) {}
try { local c = []; c.resize(1 << 50) } catch (e) {}
try { local d = [1]; d.insert(1 << 40, 0) } catch (e) {}
